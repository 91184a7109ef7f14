// A Windows program that starts, prints nothing and exits 0: the Wine runner
// must not take that for a passed test.
int main() { return 0; }
