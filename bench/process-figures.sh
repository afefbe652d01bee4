# Shared by the whole-process scripts (sourced, not run).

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

# utime + stime in clock ticks; the fields after the last ")" so a name with blanks or
# parentheses cannot shift them (utime and stime are fields 14 and 15 of the line).
# Ends the measured program of a script that keeps it in $pid.
stop_program() { stop_process "${pid:-}"; }

cpu_ticks() {
  local stat rest
  stat=$(cat "/proc/$1/stat") || return 1
  rest=${stat##*) }
  set -- $rest
  echo $(( ${12} + ${13} ))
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
# name; empty where one does not run) and `start` (their CPU ticks so far).
#   find_tarvel_processes PREFIX PROGRAM-PID
find_tarvel_processes() {
  local prefix=$1 n
  pids[tarvel-monitor]=$2
  pids[AIProcessSamplerService]=$(pid_of "$prefix/libexec/AIProcessSamplerService" || true)
  pids[OllamaSamplerService]=$(pid_of "$prefix/libexec/OllamaSamplerService" || true)
  for n in "${!pids[@]}"; do
    [ -n "${pids[$n]}" ] && start[$n]=$(cpu_ticks "${pids[$n]}")
  done
  return 0
}
