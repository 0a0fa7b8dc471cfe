#!/usr/bin/env bash
# Checks the C++ sources against .clang-format; --fix formats them in place.
# The generated CP932 table is left as its generator writes it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' | grep -v '/cp932table\.h$')
if [[ ${1:-} == --fix ]]; then
    clang-format -i "${files[@]}"
else
    clang-format --dry-run -Werror "${files[@]}"
fi
