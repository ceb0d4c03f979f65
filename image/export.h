// SPDX-License-Identifier: MIT
// Marks the image library's public functions. The library is compiled with hidden visibility, so
// a shared build exports what is marked here and nothing of its internals; a static build is not
// affected. Compilers without the attribute get a build whose symbols are all visible.
#ifndef GLIMMERPANE_IMAGE_EXPORT_H
#define GLIMMERPANE_IMAGE_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define GLIMMERPANE_IMAGE_API __attribute__((visibility("default")))
#else
#define GLIMMERPANE_IMAGE_API
#endif

#endif
