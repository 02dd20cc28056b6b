# Sourced by the benchmark scripts, from the project's top folder.

# Builds the given targets in the Release tree build-bench; $dir names it.
dir=build-bench
bench_build() {
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCFG_BUILD_BENCH=ON >/dev/null
  cmake --build "$dir" --target "$@" >/dev/null
}

# A leading "quarto" or "mistral" argument names the program (quarto when
# absent); the rest stays in $rest.
bench_program() {
  program=quarto
  case "${1:-}" in
    quarto|mistral) program=$1; shift ;;
  esac
  rest=("$@")
}
