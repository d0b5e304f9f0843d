// Holds the precompiled header every test program shares.
int main() { return 0; }
