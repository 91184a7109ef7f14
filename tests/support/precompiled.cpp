// The source the tests' precompiled header is made with.
