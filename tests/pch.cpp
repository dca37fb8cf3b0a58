// Compiles the tests' precompiled header; the test programs reuse it.
