# Sourced by tools/test and tools/run: the one configuration of their build trees (RelWithDebInfo,
# warnings as errors, the compiler cache when there is one), so that either reuses the objects the
# other built, the compiler cache's included.
#   configure_build          build/, with the benchmarks
#   configure_build --asan   build-asan/, address and undefined-behaviour sanitizers, no benchmarks
#   configure_build --tsan   build-tsan/, thread sanitizer, no benchmarks
# Run from the top of the tree; sets `build` to the folder it configured.
configure_build() {
  local sanitize="" bench=ON
  build=build
  case "${1:-}" in
    "") ;;
    --asan) build=build-asan; sanitize=address; bench=OFF ;;
    --tsan) build=build-tsan; sanitize=thread; bench=OFF ;;
    *) echo "configure_build: unknown mode $1" >&2; return 2 ;;
  esac
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYOREVA_SANITIZE="$sanitize" -DYOREVA_WERROR=ON \
    -DYOREVA_BUILD_BENCH="$bench"
}
