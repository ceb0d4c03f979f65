// SPDX-License-Identifier: MIT
// Many image files read at once, decoded in parallel: for programs that upload the pixels
// themselves or need no GL at all. The texture manager's loadTextures decodes on worker threads
// the same way, and setLoadWorkers caps both.
//
// The three-argument loadImages reads each file by the reader chooseImageReader picks for its
// name (image_readers.h), with exactly that reader's results and messages. The overloads that
// take ImageOptions choose each file's format by its content instead, and read it exactly as
// loadImage (or loadImageFromMemory) would with those options. Worker threads are started for each
// call and joined before it returns; none is left running between calls.
#ifndef GLIMMERPANE_IMAGE_IMAGE_BATCH_H
#define GLIMMERPANE_IMAGE_IMAGE_BATCH_H

#include <glimmerpane/image/export.h>
#include <glimmerpane/image/image_readers.h>

#include <cstddef>

// One decoded picture, as a reader delivers it: width x height x components bytes, bottom row
// first, allocated with malloc and released by its owner with free. A slot that failed holds a
// null pixel pointer and zeros.
struct LoadedImage {
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  int components = 0;
};

// One image file held in memory, as loadTextureFromMemory takes it: `name` chooses the reader by
// its ending and stands for the bytes in messages; the `size` bytes at `data` are only read
// during the call.
struct MemoryImage {
  const char* name;
  const void* data;
  std::size_t size;
};

// Caps the threads that decode a batch. 0, the default, means the CPUs this process may use (see
// getLoadWorkers). loadTextures starts up to that many workers while the calling thread uploads;
// loadImages, whose calling thread has nothing else to do, starts one fewer and decodes alongside
// them. A batch never has more decoding threads than files to decode, and with a cap of 1 it
// starts none: the calling thread decodes the files one after another, in list order. Safe to
// call from any thread; a batch already running keeps the cap it started with.
GLIMMERPANE_IMAGE_API void setLoadWorkers(unsigned count);

// How many threads decode a batch now, at most: the cap set above or, when the cap is 0, the CPUs
// this process may use, counted on each call: those of the calling thread's affinity mask (which
// taskset or a container's CPU set restricts), fewer where a cgroup v2 CPU quota allows fewer
// (the quota over its period, rounded up, the smallest over the process's cgroup and its
// ancestors), and std::thread::hardware_concurrency() on systems where the mask cannot be read.
// Always at least 1.
GLIMMERPANE_IMAGE_API unsigned getLoadWorkers();

// Takes `count` file names and fills `images[i]` with what the reader chosen for `fileNames[i]`
// delivers, decoding the files in parallel, on the calling thread and worker threads. Returns how
// many slots succeeded. Every pixel buffer handed over is the caller's, to release with free; a
// name that appears twice is read twice and gets two buffers. A failed slot (a null name, a name
// with no reader, a file the reader refuses or cannot open, an allocation failure) holds null
// pixels and zeros. The readers' refusal lines go to standard output or to the message handler
// (image_readers.h), each line whole, though lines of different files may come in any order; a
// name with no reader fails silently. One failure does not stop the others.
// A `count` of 0 loads nothing and is fine with null arrays; a null `fileNames` fails every slot
// and a null `images` loads nothing, returning 0.
// Needs no GL context. Not to be called from a reader's message handler: the workers' messages
// would wait for the handler, which would wait for them.
GLIMMERPANE_IMAGE_API std::size_t loadImages(const char* const* fileNames, std::size_t count,
                                             LoadedImage* images);

// As above, but each file's format is chosen by its content, whatever its name: `images[i]`
// receives what loadImage(fileNames[i], ..., options) delivers, in the component count and row
// order `options` asks for. A null name fails its slot silently; the other failures print as
// loadImage prints them.
GLIMMERPANE_IMAGE_API std::size_t loadImages(const char* const* fileNames, std::size_t count,
                                             const ImageOptions& options, LoadedImage* images);

// The same for pictures already in memory, each chosen by its content: `results[i]` receives what
// loadImageFromMemory(images[i].data, images[i].size, images[i].name, ..., options) delivers; the
// name only stands for the bytes in messages. A null `images` fails every slot and a null
// `results` loads nothing, returning 0.
GLIMMERPANE_IMAGE_API std::size_t loadImagesFromMemory(const MemoryImage* images, std::size_t count,
                                                       const ImageOptions& options,
                                                       LoadedImage* results);

#endif
