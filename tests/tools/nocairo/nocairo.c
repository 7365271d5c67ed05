/* A library that is named like cairo but has none of its functions, to see the map tool
   say so instead of crashing. */
int kelvorra_not_cairo(void) { return 0; }
