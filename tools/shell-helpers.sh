# Helpers shared by the project's shell scripts (sourced, not run).

# Waits for a first line in a file and prints it: up to TENTHS tenths of a
# second (default 100); 1 when none came.
first_line() {
  for _ in $(seq "${2:-100}"); do
    if [ -s "$1" ] && grep -q . "$1"; then head -n 1 "$1"; return 0; fi
    sleep 0.1
  done
  return 1
}
