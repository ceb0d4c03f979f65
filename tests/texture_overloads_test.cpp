// SPDX-License-Identifier: MIT
// Which form of each loading call a spelling picks, settled when this file compiles. Each form is
// taken from the header by its exact parameter types, so a changed declaration fails here too;
// the same parameter types then meet every spelling in one overload set whose results say which
// form won.
#include <type_traits>

#include "texture/texture_manager.h"

namespace glimmerpane::test {
namespace {

template <typename Form>
struct Chosen {};

template <typename Form>
struct Candidate;

template <typename Result, typename... Parameters>
struct Candidate<Result(Parameters...)> {
  static Chosen<Result(Parameters...)> pick(Parameters...);
};

template <typename Flag, typename Options>
struct Forms : Candidate<Flag>, Candidate<Options> {
  using Candidate<Flag>::pick;
  using Candidate<Options>::pick;
};

// Compiles only when the header declares a function of exactly `Form`.
template <typename Form>
constexpr bool declared(Form*) {
  return true;
}

using FileFlag = GLuint(const char*, bool);
using FileOptions = GLuint(const char*, const TextureOptions&);
using MemoryFlag = GLuint(const char*, const void*, std::size_t, bool);
using MemoryOptions = GLuint(const char*, const void*, std::size_t, const TextureOptions&);
static_assert(declared<FileFlag>(&loadTexture));
static_assert(declared<FileOptions>(&loadTexture));
static_assert(declared<MemoryFlag>(&loadTextureFromMemory));
static_assert(declared<MemoryOptions>(&loadTextureFromMemory));

using File = Forms<FileFlag, FileOptions>;
using Memory = Forms<MemoryFlag, MemoryOptions>;
constexpr TextureOptions kOptions{};

// An empty brace list converts to bool before it converts to TextureOptions.
static_assert(std::is_same_v<decltype(File::pick("a.tga", {})), Chosen<FileFlag>>);
static_assert(std::is_same_v<decltype(File::pick("a.tga", true)), Chosen<FileFlag>>);
static_assert(std::is_same_v<decltype(File::pick("a.tga", TextureOptions{})), Chosen<FileOptions>>);
static_assert(std::is_same_v<decltype(File::pick("a.tga", kOptions)), Chosen<FileOptions>>);
static_assert(std::is_same_v<decltype(File::pick("a.tga", {TextureCompression::kLibrary})),
                             Chosen<FileOptions>>);
static_assert(std::is_same_v<decltype(File::pick("a.tga", {TextureCompression::kNone, true})),
                             Chosen<FileOptions>>);
static_assert(std::is_same_v<decltype(Memory::pick("a.tga", nullptr, 0, {})), Chosen<MemoryFlag>>);
static_assert(std::is_same_v<decltype(Memory::pick("a.tga", nullptr, 0, TextureOptions{})),
                             Chosen<MemoryOptions>>);

// The batch calls take the flag or the options in the third place, before the texture array.
using ListFlag = std::size_t(const char* const*, std::size_t, bool, GLuint*);
using ListOptions = std::size_t(const char* const*, std::size_t, const TextureOptions&, GLuint*);
static_assert(declared<ListFlag>(&loadTextures));
static_assert(declared<ListOptions>(&loadTextures));
using List = Forms<ListFlag, ListOptions>;
static_assert(std::is_same_v<decltype(List::pick(nullptr, 0, {}, nullptr)), Chosen<ListFlag>>);
static_assert(std::is_same_v<decltype(List::pick(nullptr, 0, TextureOptions{}, nullptr)),
                             Chosen<ListOptions>>);
static_assert(declared<std::size_t(const char* const*, std::size_t, const TextureOptions&, GLuint*,
                                   LoadProgress, void*)>(&loadTextures));
static_assert(declared<std::size_t(const MemoryImage*, std::size_t, const TextureOptions&,
                                   GLuint*)>(&loadTexturesFromMemory));
static_assert(declared<std::size_t(const MemoryImage*, std::size_t, const TextureOptions&, GLuint*,
                                   LoadProgress, void*)>(&loadTexturesFromMemory));

// The options are a plain aggregate, off by default, so that appended fields keep old spellings.
static_assert(std::is_aggregate_v<TextureOptions>);
static_assert(kOptions.compression == TextureCompression::kNone && !kOptions.mipmaps);
static_assert(std::is_same_v<std::underlying_type_t<TextureCompression>, int>);

}  // namespace
}  // namespace glimmerpane::test
