// The translation unit that makes the test suites' precompiled header (lumora_test_pch in
// tests/CMakeLists.txt); it has nothing of its own.
