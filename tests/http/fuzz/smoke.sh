#!/bin/sh
# The fuzz smoke test of `make test`: a fixed seed and a fixed number of
# runs over the saved inputs in seeds/ (crashers found later are added
# there as regression cases), so that two runs on the same code try the
# same inputs.  New inputs go to a scratch folder that is thrown away; the
# saved inputs are only read.  An input may take up to 300 s: inside the
# sanitizer's allocator on a machine busy with the rest of the suite, a slow
# input can take many times its usual second; a real hang still meets the
# test's own time limit (CTest's TIMEOUT).
#   smoke.sh <fuzzer> <folder holding seeds/> <artifact prefix>
set -e
fuzzer=$1
here=$2
artifacts=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zv-fuzz-smoke-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# The target's own files in a fixed folder: no random name may steer it.
ZV_FUZZ_WORK="${artifacts}fuzz-smoke-files" "$fuzzer" -seed=1 -runs=30000 -timeout=300 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$scratch" "$here/seeds"
