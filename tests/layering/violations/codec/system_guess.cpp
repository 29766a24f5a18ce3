// A folder the same on every system asks which one it is on.
#if defined(_WIN32)
int system = 1;
#endif
