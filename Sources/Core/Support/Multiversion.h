#pragma once
// Functions compiled for several instruction sets, the best one chosen by a
// resolver when the library is loaded. Under ThreadSanitizer that resolver
// would run before the sanitizer's runtime is ready and crash the program at
// start, so such a build compiles the portable version only.
#if defined(__SANITIZE_THREAD__)
#define TAVRIN_TARGET_CLONES(...)
#else
#define TAVRIN_TARGET_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#endif
