// SPDX-License-Identifier: MIT
// Marks the texture library's public functions and data. The library is compiled with hidden
// visibility, so a shared build exports what is marked here and nothing of its internals; a
// static build is not affected. Compilers without the attribute get a build whose symbols are all
// visible.
#ifndef GLIMMERPANE_TEXTURE_EXPORT_H
#define GLIMMERPANE_TEXTURE_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define GLIMMERPANE_TEXTURE_API __attribute__((visibility("default")))
#else
#define GLIMMERPANE_TEXTURE_API
#endif

#endif
