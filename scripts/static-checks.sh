#!/usr/bin/env bash
# clang-tidy (checks chosen in .clang-tidy) and cppcheck over the program's own sources.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
sources=(app/*.cpp measure/*.cpp report/*.cpp state/*.cpp status/*.cpp bench/*.cpp compare/*.cpp
  sweep/*.cpp)
clang-tidy --quiet -p build "${sources[@]}" 2>/dev/null
# useStlAlgorithm is left out: plain loops are this code's style, and no fault hides in them.
cppcheck --enable=warning,style,performance,portability --std=c++17 --error-exitcode=1 \
  --suppress=useStlAlgorithm --inline-suppr --quiet -I . "${sources[@]}"
echo "static checks: clean"
