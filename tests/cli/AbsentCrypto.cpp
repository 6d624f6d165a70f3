// Nothing: a library named libcrypto.so.3 that offers none of its functions
// (tests/cli/CMakeLists.txt).
