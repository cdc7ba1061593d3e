#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a fixed number of inputs, starting
# from its seed corpus. Usage: tests/fuzz/run.sh <build>/tests/fuzz [runs] [target...]
# New inputs go to a temporary corpus; the seed corpus in the tree is only read.
# A crashing input is kept as <bin_dir>/<target>-crash-<hash>.
set -euo pipefail
bin_dir=$1
runs=${2:-20000}
shift $(( $# >= 2 ? 2 : 1 ))
corpus_root="$(cd "$(dirname "$0")" && pwd)/corpus"
work=$(mktemp -d "${TMPDIR:-/tmp}/chimko-fuzz-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$bin_dir"/*_fuzz; do targets+=("$(basename "$f" _fuzz)"); done
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  echo "== fuzz $t ($runs runs)"
  start=$SECONDS
  "$bin_dir/${t}_fuzz" -runs="$runs" -seed=1 -artifact_prefix="$bin_dir/$t-" -print_final_stats=0 \
      "$work/$t" "$corpus_root/$t" 2>"$work/$t.log" || {
    tail -n 60 "$work/$t.log"
    for a in "$bin_dir/$t-"*; do [ -e "$a" ] && { echo "crashing input: $a"; od -A d -t x1 "$a" | head -n 20; }; done
    exit 1
  }
  echo "   done in $((SECONDS - start)) s"
done
