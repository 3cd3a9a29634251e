/* SPDX-License-Identifier: MIT */
/* A stand-in for the loader's tests: one function of the library's 43. */
#if defined(__GNUC__)
__attribute__((visibility("default")))
#endif
void GFXFill(void) {
}
