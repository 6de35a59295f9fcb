# Sourced by scripts/sanitize and scripts/fuzz: how the sanitizer build folders are configured.
# build-asan (clang, ASan+UBSan, with the fuzz targets) serves both the test suite and the fuzzers.

configure_asan() {
  [ -f build-asan/build.ninja ] && return 0
  CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
    -DOBRIX_SANITIZE=address,undefined -DOBRIX_BUILD_FUZZ=ON >/dev/null
}

configure_tsan() {
  [ -f build-tsan/build.ninja ] && return 0
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" -DOBRIX_SANITIZE=thread >/dev/null
}
