# The measuring shared by the whole-process scripts (sourced, not run): CPU share over a
# window, peak and current resident memory, and ending what a script started.

# Ends a program started in the background: TERM, five seconds' grace, then KILL.
stop_process() {
  local pid=$1
  [ -n "$pid" ] || return 0
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
}

# Ends the measured program of a script that keeps it in $pid.
stop_program() { stop_process "${pid:-}"; }

# utime + stime in clock ticks; the fields after the last ")" so a name with blanks or
# parentheses cannot shift them (utime and stime are fields 14 and 15 of the line).
cpu_ticks() {
  local stat rest
  stat=$(cat "/proc/$1/stat") || return 1
  rest=${stat##*) }
  set -- $rest
  echo $(( ${12} + ${13} ))
}

# The start of a measuring window for one process: "ticks nanoseconds", to hand to cpu_share.
# cpu_mark PID, or cpu_mark PID START-NANOSECONDS to count its CPU time since it started.
cpu_mark() {
  local ticks
  if [ $# -gt 1 ]; then echo "0 $2"; return 0; fi
  ticks=$(cpu_ticks "$1") || return 1
  echo "$ticks $(date +%s%N)"
}

# What the process used since the mark: "cpu-seconds wall-seconds percent-of-one-core".
#   read -r cpu wall share < <(cpu_share "$mark" "$pid")
cpu_share() {
  local mark=$1 ticks now
  ticks=$(cpu_ticks "$2") || return 1
  now=$(date +%s%N)
  awk -v mark="$mark" -v c="$ticks" -v t="$now" -v hz="$(getconf CLK_TCK)" 'BEGIN {
    split(mark, m, " "); cpu = (c - m[1]) / hz; wall = (t - m[2]) / 1e9
    printf "%.2f %.1f %.3f\n", cpu, wall, 100 * cpu / wall }'
}

# One field of /proc/PID/status as a number: VmHWM and VmRSS in kB, Threads as counted.
status_figure() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }

# The memory line of a report: peak and current resident memory and threads of a running process.
memory_figures() {
  awk -v peak="$(status_figure "$1" VmHWM)" -v rss="$(status_figure "$1" VmRSS)" -v threads="$(status_figure "$1" Threads)" 'BEGIN {
    printf "peak resident:    %.1f MB (VmHWM %d kB); resident at the end %.1f MB; %d threads\n", peak / 1024, peak, rss / 1024, threads }'
}

# Stops the script with the program's output when the program has ended:
#   still_running PID LOG "the program ended during start-up"
still_running() {
  kill -0 "$1" 2>/dev/null && return 0
  echo "$3:" >&2
  cat "$2" >&2
  exit 1
}

# The process whose executable is the given file, if one runs.
pid_of() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$1" ] && { echo "${p#/proc/}"; return 0; }
  done
  return 1
}

# Fills the caller's associative arrays `pids` (the program and its two sampling services, by
# name; empty where one does not run) and `start` (a cpu_mark of each, for cpu_share).
#   find_tarvel_processes PREFIX PROGRAM-PID
find_tarvel_processes() {
  local prefix=$1 n
  pids[tarvel-monitor]=$2
  pids[AIProcessSamplerService]=$(pid_of "$prefix/libexec/AIProcessSamplerService" || true)
  pids[OllamaSamplerService]=$(pid_of "$prefix/libexec/OllamaSamplerService" || true)
  for n in "${!pids[@]}"; do
    [ -n "${pids[$n]}" ] && start[$n]=$(cpu_mark "${pids[$n]}")
  done
  return 0
}

# Where a running process's resident memory lies, from /proc/PID/smaps: its heap, the rest of
# its private anonymous memory (thread stacks, thread arenas, large allocations), shared memory
# (an X backing store), each font file, its own executable and all shared libraries, in kB.
# Mapped files count every page the kernel mapped around a fault as well as the ones read, so
# a few glyphs scattered over a large font cost far more than their own bytes.
#   memory_breakdown PID LABEL
memory_breakdown() {
  local exe
  exe=$(readlink "/proc/$1/exe" 2>/dev/null) || return 1
  awk -v exe="$exe" -v label="$2" '
    /^[0-9a-f]+-[0-9a-f]+ / { name = $6; for (i = 7; i <= NF; i++) name = name " " $i; next }
    /^Rss:/ {
      if (name == "[heap]") what = "heap"
      else if (name == "" || name ~ /^\[(anon|stack)/) what = "other private anonymous"
      else if (name ~ /^\/memfd:|^\/SYSV|^\/dev\/shm\//) what = "shared memory"
      else if (name ~ /\.(ttf|ttc|otf|pfb|t1)$/) { n = name; sub(/.*\//, "", n); what = "font " n }
      else if (name == exe) what = "own executable"
      else if (name ~ /\.so(\.[0-9]+)*$/) what = "shared libraries"
      else what = "other files"
      kb[what] += $2; total += $2
    }
    END {
      printf "%s: %.1f MB resident\n", label, total / 1024
      for (w in kb) if (kb[w] > 0) printf "  %8d kB  %s\n", kb[w], w | "sort -rn"
      close("sort -rn")
    }' "/proc/$1/smaps"
}
