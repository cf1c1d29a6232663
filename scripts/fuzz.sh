#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for SECONDS seconds (default 20)
# from the seed corpus in tests/fuzz/corpus. New inputs go to a scratch copy,
# so the repository's corpus stays small. A crash leaves its input in
# build-fuzz/findings and fails the script.
#   bash scripts/fuzz.sh            # short run, as CI does
#   bash scripts/fuzz.sh 3600       # an hour per target
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSCARPIX_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz -j2 --target fuzz_free_format fuzz_exchange_file fuzz_commands >/dev/null
mkdir -p build-fuzz/findings
status=0
for target in free_format exchange_file commands; do
  scratch=$(mktemp -d)
  cp -r "tests/fuzz/corpus/$target/." "$scratch/"
  echo "fuzzing $target for ${seconds}s"
  if ! build-fuzz/tests/fuzz/fuzz_$target "$scratch" -max_total_time="$seconds" -timeout=30 \
      -rss_limit_mb=4096 -max_len=4096 -close_fd_mask=1 -print_final_stats=0 \
      -artifact_prefix=build-fuzz/findings/$target- 2>build-fuzz/findings/$target.log; then
    echo "fuzz_$target found a fault; see build-fuzz/findings/$target.log"
    tail -n 40 build-fuzz/findings/$target.log
    status=1
  fi
  rm -rf "$scratch"
done
exit $status
