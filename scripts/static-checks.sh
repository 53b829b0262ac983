#!/usr/bin/env bash
# clang-tidy (checks chosen in .clang-tidy) and cppcheck over the program's own sources.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
sources=(app/*.cpp measure/*.cpp report/*.cpp state/*.cpp status/*.cpp bench/*.cpp)
clang-tidy --quiet -p build "${sources[@]}" 2>/dev/null
cppcheck --enable=warning,style,performance,portability --std=c++17 --error-exitcode=1 \
  --inline-suppr --quiet -I . "${sources[@]}"
echo "static checks: clean"
