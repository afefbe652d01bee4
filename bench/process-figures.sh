# Shell functions the whole-process measurements share. Sourced, not run.

# Ends the measured program ($pid): TERM, then KILL after 5 s.
stop_program() {
  if [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  [ -n "${pid:-}" ] && wait "$pid" 2>/dev/null || true
}

# utime + stime of a process in clock ticks; the fields after the last ")" so a name with
# blanks or parentheses cannot shift them (utime and stime are fields 14 and 15 of the line).
cpu_ticks() {
  local stat rest
  stat=$(cat "/proc/$1/stat") || return 1
  rest=${stat##*) }
  set -- $rest
  echo $(( ${12} + ${13} ))
}
