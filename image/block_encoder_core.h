// SPDX-License-Identifier: MIT
// The block encoder's arithmetic, written once and compiled once per kernel set: each kernel's
// source file defines its lane types and operations, then includes this file, whose functions
// carry that file's instruction-set target and sit in its anonymous namespace. Lane k of every
// value is block k of the batch; the portable kernel has one lane. Every kernel does the same
// IEEE operations in the same order, with no fused or approximate ones, so all give the same
// blocks.
//
// What the including file provides before the include, in glimmerpane::blocks' anonymous
// namespace: lane types F (floats) and M (masks); kLanes; loadLanes (one channel of kLanes whole
// pixels to F),
// storeLanes (F of whole numbers to kLanes words); select, minOf, maxOf, floorOf, absOf, both,
// either;
// +, -, *, / on F (a float standing for every lane) and <, >, ==, >= giving M; allOf (whether a
// mask holds in every lane); and the macro GLIMMERPANE_LANE_TARGET, the target attribute of its
// functions (empty for the portable one).
//
// The method: for the colours, the bounding box's corners (so that no block is worse than that),
// the principal axis's extremes moved in by a sixteenth, and least-squares fits of the endpoints
// to the indices of the best so far, each rounded to the nearest 5-6-5 values, and every pixel
// given its nearest of the four colours a decoder makes (thirds rounded to nearest). For alpha,
// the minimum and maximum and least-squares fits in the eight-value mode.
#ifndef GLIMMERPANE_IMAGE_BLOCK_ENCODER_CORE_H
#define GLIMMERPANE_IMAGE_BLOCK_ENCODER_CORE_H

#ifndef GLIMMERPANE_LANE_TARGET
#error "a kernel's source file defines its lane types and GLIMMERPANE_LANE_TARGET first"
#endif

#include "image/block_encoder.h"

namespace glimmerpane::blocks {
namespace {

// Least-squares refinements of the colour and the alpha endpoints. Each further fit is another
// pass over the pixels for little: a second colour fit gains the photographs 0.05 dB (35.73
// against 35.68) for a ninth of a BC1 picture's time, a second alpha fit 1.63 against 1.71
// of alpha error, where the extremes alone give 2.08.
constexpr int kColourFits = 1;
constexpr int kAlphaFits = 1;
// Power iterations towards the principal axis of a block's colours.
constexpr int kAxisIterations = 4;

struct ColourPixels {
  F red[kBlockPixels];
  F green[kBlockPixels];
  F blue[kBlockPixels];
};

struct Colour {
  F red, green, blue;
};

// A pair of endpoints as a decoder sees them: each channel expanded to 8 bits, and the 5-6-5 code.
struct ColourEnds {
  Colour colour[2];
  F code[2];
};

// Endpoints with every pixel's position on the line between them (0 and 3: the endpoints, 1 and
// 2: the colours two thirds and one third of the way from endpoint 0) and the squared error.
struct ColourChoice {
  ColourEnds ends;
  F position[kBlockPixels];
  F error;
};

struct AlphaChoice {
  F ends[2];
  F position[kBlockPixels];  // 0 and 7: the endpoints, k: k sevenths of the way to endpoint 1
  F error;
};

GLIMMERPANE_LANE_TARGET inline F clampTo(F value, float low, float high) {
  return minOf(maxOf(value, low), high);
}

GLIMMERPANE_LANE_TARGET inline F squaredDistance(F red, F green, F blue, F otherRed, F otherGreen,
                                                 F otherBlue) {
  const F r = red - otherRed, g = green - otherGreen, b = blue - otherBlue;
  return r * r + g * g + b * b;
}

GLIMMERPANE_LANE_TARGET inline Colour selectColour(M mask, const Colour& yes, const Colour& no) {
  return {select(mask, yes.red, no.red), select(mask, yes.green, no.green),
          select(mask, yes.blue, no.blue)};
}

GLIMMERPANE_LANE_TARGET inline Colour pixelAt(const ColourPixels& pixels, int i) {
  return {pixels.red[i], pixels.green[i], pixels.blue[i]};
}

// A channel of `bits` (5 or 6) bits: the level and its value expanded to 8 bits as decoders do,
// by repeating its top bits below it.
struct Level {
  F level, value;
};

template <int kBits>
GLIMMERPANE_LANE_TARGET inline F expandLevel(F level) {
  constexpr float kUp = kBits == 5 ? 8.0f : 4.0f;
  constexpr float kDown = kBits == 5 ? 0.25f : 0.0625f;
  return level * kUp + floorOf(level * kDown);
}

// The level whose expanded value is nearest `value` (0 to 255): scaling and rounding gets within
// one level of it, and the expansion's uneven steps decide between that and its neighbour. No
// clamps: the rounding stays within the levels, the neighbour above is only taken below 255, and
// the one below level 0 (for a value of 0) expands to below 0, so it never wins.
template <int kBits>
GLIMMERPANE_LANE_TARGET inline Level nearestLevel(F value) {
  constexpr float kTop = kBits == 5 ? 31.0f : 63.0f;
  const F level = floorOf(value * (kTop / 255.0f) + 0.5f);
  const F expanded = expandLevel<kBits>(level);
  const F other = level + select(value > expanded, 1.0f, -1.0f);
  const F otherExpanded = expandLevel<kBits>(other);
  // Ties go to the lower level, as an exhaustive search from level 0 up would settle them.
  const F distance = absOf(value - expanded), otherDistance = absOf(value - otherExpanded);
  const M closer = either(otherDistance < distance, both(otherDistance == distance, other < level));
  return {select(closer, other, level), select(closer, otherExpanded, expanded)};
}

// Endpoints rounded to 5-6-5 from colours of 0 to 255 per channel.
GLIMMERPANE_LANE_TARGET inline ColourEnds roundEnds(const Colour& first, const Colour& second) {
  ColourEnds ends;
  const Colour* wanted[2] = {&first, &second};
  for (int e = 0; e < 2; ++e) {
    const Level red = nearestLevel<5>(wanted[e]->red);
    const Level green = nearestLevel<6>(wanted[e]->green);
    const Level blue = nearestLevel<5>(wanted[e]->blue);
    ends.colour[e] = {red.value, green.value, blue.value};
    ends.code[e] = red.level * 2048.0f + green.level * 32.0f + blue.level;
  }
  return ends;
}

// The value a decoder makes a third of the way from `near` to `far`, rounded to nearest.
GLIMMERPANE_LANE_TARGET inline F thirdOfTheWay(F near, F far) {
  return floorOf((near * 2.0f + far + 1.0f) / 3.0f);
}

// Gives every pixel its nearest palette colour; returns the block's squared error. The pixels are
// read channel by channel rather than copied as colours: compilers copy such structures in
// pieces narrower than a vector, which later whole-vector loads then wait for. The four distances
// are compared in two pairs and then pair against pair, each time the later only where strictly
// nearer: the lowest position among equals, as a search from position 0 up, with two short chains
// of dependent steps instead of one long one.
GLIMMERPANE_LANE_TARGET inline F choosePositions(const ColourPixels& pixels, const ColourEnds& ends,
                                                 F* position) {
  const Colour& a = ends.colour[0];
  const Colour& b = ends.colour[1];
  const Colour thirdFromA = {thirdOfTheWay(a.red, b.red), thirdOfTheWay(a.green, b.green),
                             thirdOfTheWay(a.blue, b.blue)};
  const Colour thirdFromB = {thirdOfTheWay(b.red, a.red), thirdOfTheWay(b.green, a.green),
                             thirdOfTheWay(b.blue, a.blue)};
  F error = 0.0f;
  for (int i = 0; i < kBlockPixels; ++i) {
    const F r = pixels.red[i], g = pixels.green[i], bl = pixels.blue[i];
    const F distance0 = squaredDistance(r, g, bl, a.red, a.green, a.blue);
    const F distance1 =
        squaredDistance(r, g, bl, thirdFromA.red, thirdFromA.green, thirdFromA.blue);
    const F distance2 =
        squaredDistance(r, g, bl, thirdFromB.red, thirdFromB.green, thirdFromB.blue);
    const F distance3 = squaredDistance(r, g, bl, b.red, b.green, b.blue);
    const M oneNearer = distance1 < distance0, threeNearer = distance3 < distance2;
    const F firstPlace = select(oneNearer, 1.0f, 0.0f),
            secondPlace = select(threeNearer, 3.0f, 2.0f);
    const F firstBest = minOf(distance1, distance0), secondBest = minOf(distance3, distance2);
    position[i] = select(secondBest < firstBest, secondPlace, firstPlace);
    error = error + minOf(secondBest, firstBest);
  }
  return error;
}

GLIMMERPANE_LANE_TARGET inline ColourChoice evaluateColourEnds(const ColourPixels& pixels,
                                                               const ColourEnds& ends) {
  ColourChoice choice;
  choice.ends = ends;
  choice.error = choosePositions(pixels, ends, choice.position);
  return choice;
}

GLIMMERPANE_LANE_TARGET inline void keepBetterColours(ColourChoice* best,
                                                      const ColourChoice& candidate) {
  const M better = candidate.error < best->error;
  for (int e = 0; e < 2; ++e) {
    best->ends.colour[e] = selectColour(better, candidate.ends.colour[e], best->ends.colour[e]);
    best->ends.code[e] = select(better, candidate.ends.code[e], best->ends.code[e]);
  }
  for (int i = 0; i < kBlockPixels; ++i) {
    best->position[i] = select(better, candidate.position[i], best->position[i]);
  }
  best->error = minOf(candidate.error, best->error);
}

GLIMMERPANE_LANE_TARGET inline ColourEnds boundingBoxEnds(const ColourPixels& pixels) {
  Colour low = pixelAt(pixels, 0), high = low;
  for (int i = 1; i < kBlockPixels; ++i) {
    low = {minOf(low.red, pixels.red[i]), minOf(low.green, pixels.green[i]),
           minOf(low.blue, pixels.blue[i])};
    high = {maxOf(high.red, pixels.red[i]), maxOf(high.green, pixels.green[i]),
            maxOf(high.blue, pixels.blue[i])};
  }
  return roundEnds(high, low);
}

// The colours' covariance, six distinct entries of the symmetric 3 x 3 matrix.
struct Covariance {
  F rr, rg, rb, gg, gb, bb;

  GLIMMERPANE_LANE_TARGET Colour times(const Colour& v) const {
    return {rr * v.red + rg * v.green + rb * v.blue, rg * v.red + gg * v.green + gb * v.blue,
            rb * v.red + gb * v.green + bb * v.blue};
  }
};

GLIMMERPANE_LANE_TARGET inline Colour meanColour(const ColourPixels& pixels) {
  Colour sum = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < kBlockPixels; ++i) {
    sum = {sum.red + pixels.red[i], sum.green + pixels.green[i], sum.blue + pixels.blue[i]};
  }
  const float share = 1.0f / kBlockPixels;
  return {sum.red * share, sum.green * share, sum.blue * share};
}

GLIMMERPANE_LANE_TARGET inline Covariance covarianceAbout(const ColourPixels& pixels,
                                                          const Colour& mean) {
  Covariance c = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < kBlockPixels; ++i) {
    const F r = pixels.red[i] - mean.red, g = pixels.green[i] - mean.green,
            b = pixels.blue[i] - mean.blue;
    c = {c.rr + r * r, c.rg + r * g, c.rb + r * b, c.gg + g * g, c.gb + g * b, c.bb + b * b};
  }
  return c;
}

// The direction in which the colours spread most, by power iteration from the covariance's row of
// the channel that varies most (which cannot be square to that direction unless all are flat).
// Scaled so that its largest component is 1; zero for a flat block.
GLIMMERPANE_LANE_TARGET inline Colour principalAxis(const Covariance& c) {
  const M redMost = both(c.rr >= c.gg, c.rr >= c.bb);
  const M greenMost = c.gg >= c.bb;
  Colour axis =
      selectColour(redMost, Colour{c.rr, c.rg, c.rb},
                   selectColour(greenMost, Colour{c.rg, c.gg, c.gb}, Colour{c.rb, c.gb, c.bb}));
  for (int k = 0; k < kAxisIterations; ++k) {
    const Colour next = c.times(axis);
    const F largest = maxOf(maxOf(absOf(next.red), absOf(next.green)), absOf(next.blue));
    // The tiny floor only keeps a flat block's division defined; its axis stays zero.
    const F scale = 1.0f / maxOf(largest, 1e-20f);
    axis = selectColour(largest > 0.0f,
                        Colour{next.red * scale, next.green * scale, next.blue * scale}, axis);
  }
  return axis;
}

GLIMMERPANE_LANE_TARGET inline Colour pointOnAxis(const Colour& mean, const Colour& axis, F along) {
  return {clampTo(mean.red + axis.red * along, 0.0f, 255.0f),
          clampTo(mean.green + axis.green * along, 0.0f, 255.0f),
          clampTo(mean.blue + axis.blue * along, 0.0f, 255.0f)};
}

// The extremes of the colours along their principal axis, each moved a sixteenth of the way in:
// the pixels at the extremes are few, and rounding to 5-6-5 pulls the line out again.
GLIMMERPANE_LANE_TARGET inline ColourEnds principalAxisEnds(const ColourPixels& pixels) {
  const Colour mean = meanColour(pixels);
  const Colour axis = principalAxis(covarianceAbout(pixels, mean));
  F low = 0.0f, high = 0.0f;
  for (int i = 0; i < kBlockPixels; ++i) {
    const F along = (pixels.red[i] - mean.red) * axis.red +
                    (pixels.green[i] - mean.green) * axis.green +
                    (pixels.blue[i] - mean.blue) * axis.blue;
    low = minOf(along, low);
    high = maxOf(along, high);
  }
  const F inset = (high - low) * (1.0f / 16.0f);
  const F length = axis.red * axis.red + axis.green * axis.green + axis.blue * axis.blue;
  const F perLength = 1.0f / maxOf(length, 1e-20f);
  return roundEnds(pointOnAxis(mean, axis, (high - inset) * perLength),
                   pointOnAxis(mean, axis, (low + inset) * perLength));
}

// The sums of a least-squares fit of two endpoints to weights a and b of each pixel (a + b the
// same for all): the solution for one channel from its sums of a times and b times the pixel,
// or `old` where every weight is the same and the fit is undetermined.
struct FitSums {
  F aa, ab, bb, scale;
  M determined;

  GLIMMERPANE_LANE_TARGET F first(F towardA, F towardB, F old) const {
    return select(determined, clampTo((towardA * bb - towardB * ab) * scale, 0.0f, 255.0f), old);
  }
  GLIMMERPANE_LANE_TARGET F second(F towardA, F towardB, F old) const {
    return select(determined, clampTo((towardB * aa - towardA * ab) * scale, 0.0f, 255.0f), old);
  }
};

// The endpoints that fit the pixels best for the given positions, by least squares, rounded; the
// previous endpoints where every pixel has the same position and the fit is undetermined. The
// weights are kept in thirds, so that every sum is a whole number.
GLIMMERPANE_LANE_TARGET inline ColourEnds fitColourEnds(const ColourPixels& pixels,
                                                        const ColourChoice& previous) {
  F aa = 0.0f, ab = 0.0f, bb = 0.0f;
  Colour towardA = {0.0f, 0.0f, 0.0f}, towardB = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < kBlockPixels; ++i) {
    const F b = previous.position[i];
    const F a = 3.0f - b;
    aa = aa + a * a;
    ab = ab + a * b;
    bb = bb + b * b;
    towardA = {towardA.red + a * pixels.red[i], towardA.green + a * pixels.green[i],
               towardA.blue + a * pixels.blue[i]};
    towardB = {towardB.red + b * pixels.red[i], towardB.green + b * pixels.green[i],
               towardB.blue + b * pixels.blue[i]};
  }
  const F determinant = aa * bb - ab * ab;
  const M determined = determinant > 0.0f;
  const F scale = 3.0f / maxOf(determinant, 1.0f);
  const FitSums sums = {aa, ab, bb, scale, determined};
  const Colour& oldA = previous.ends.colour[0];
  const Colour& oldB = previous.ends.colour[1];
  const Colour a = {sums.first(towardA.red, towardB.red, oldA.red),
                    sums.first(towardA.green, towardB.green, oldA.green),
                    sums.first(towardA.blue, towardB.blue, oldA.blue)};
  const Colour b = {sums.second(towardA.red, towardB.red, oldB.red),
                    sums.second(towardA.green, towardB.green, oldB.green),
                    sums.second(towardA.blue, towardB.blue, oldB.blue)};
  return roundEnds(a, b);
}

GLIMMERPANE_LANE_TARGET inline ColourChoice chooseColours(const ColourPixels& pixels) {
  ColourChoice best = evaluateColourEnds(pixels, boundingBoxEnds(pixels));
  // As for alpha: nothing replaces endpoints that leave no error.
  if (allOf(best.error == 0.0f)) return best;
  keepBetterColours(&best, evaluateColourEnds(pixels, principalAxisEnds(pixels)));
  for (int fit = 0; fit < kColourFits; ++fit) {
    keepBetterColours(&best, evaluateColourEnds(pixels, fitColourEnds(pixels, best)));
  }
  return best;
}

// Index bits from positions: `codes[t]` is the index of position t, and endpoint 0 becomes the
// larger where `swap` (positions counted from the other end), every index 0 where `flat`.
template <int kPositions>
GLIMMERPANE_LANE_TARGET inline F packIndices(const F* position, M swap, M flat, int first,
                                             int count) {
  constexpr float kLast = kPositions - 1;
  constexpr float kShift = kPositions == 4 ? 4.0f : 8.0f;
  F bits = 0.0f;
  F weight = 1.0f;
  for (int i = first; i < first + count; ++i) {
    const F t = select(swap, kLast - position[i], position[i]);
    // Position 0 is index 0, the last position index 1, position k index k + 1.
    const F index = select(t == kLast, 1.0f, select(t == 0.0f, 0.0f, t + 1.0f));
    bits = bits + select(flat, 0.0f, index) * weight;
    weight = weight * kShift;
  }
  return bits;
}

GLIMMERPANE_LANE_TARGET inline void storeColourBlocks(const ColourChoice& choice, int lane,
                                                      EncodedBatch* encoded) {
  const M swap = choice.ends.code[0] < choice.ends.code[1];
  const M flat = choice.ends.code[0] == choice.ends.code[1];
  storeLanes(&encoded->colourEnds[0][lane], maxOf(choice.ends.code[0], choice.ends.code[1]));
  storeLanes(&encoded->colourEnds[1][lane], minOf(choice.ends.code[0], choice.ends.code[1]));
  // In 16-bit halves, whole numbers that a float holds exactly.
  for (int half = 0; half < 2; ++half) {
    storeLanes(&encoded->colourIndices[half][lane],
               packIndices<4>(choice.position, swap, flat, 8 * half, 8));
  }
}

// The alpha value a decoder makes `t` sevenths of the way from `first` toward second, given
// `start` = 7 first + 3.5 and `step` = second - first: the half added before scaling by a seventh
// keeps whole multiples of seven off the rounding's edge, so this is the decoder's exact division.
GLIMMERPANE_LANE_TARGET inline F alphaValueAt(F start, F step, F t) {
  return floorOf((start + step * t) * (1.0f / 7.0f));
}

// Gives every pixel its nearest of the eight alpha values a decoder makes (sevenths rounded to
// nearest); returns the squared error. The values lie within half a unit of the straight line
// between the endpoints, so the nearest is the position the line puts the pixel at, rounded, or
// the neighbour on the pixel's side of it; two candidates instead of a search over eight.
GLIMMERPANE_LANE_TARGET inline F chooseAlphaPositions(const F* alpha, F first, F second,
                                                      F* position) {
  const F step = second - first;
  const F start = first * 7.0f + 3.5f;
  // Where the endpoints are equal every position is 0.
  const F perStep = select(step == 0.0f, 0.0f, 7.0f / select(step == 0.0f, 1.0f, step));
  const F outward = select(step > 0.0f, 1.0f, -1.0f);
  F error = 0.0f;
  for (int i = 0; i < kBlockPixels; ++i) {
    const F guess = clampTo(floorOf((alpha[i] - first) * perStep + 0.5f), 0.0f, 7.0f);
    const F difference = alpha[i] - alphaValueAt(start, step, guess);
    const F other = clampTo(guess + select(difference > 0.0f, outward, 0.0f - outward), 0.0f, 7.0f);
    const F otherDifference = alpha[i] - alphaValueAt(start, step, other);
    const F distance = difference * difference;
    const F otherDistance = otherDifference * otherDifference;
    // Ties go to the lower position, as a search from position 0 up would settle them.
    const M closer =
        either(otherDistance < distance, both(otherDistance == distance, other < guess));
    position[i] = select(closer, other, guess);
    error = error + minOf(distance, otherDistance);
  }
  return error;
}

GLIMMERPANE_LANE_TARGET inline AlphaChoice evaluateAlphaEnds(const F* alpha, F first, F second) {
  AlphaChoice choice;
  choice.ends[0] = first;
  choice.ends[1] = second;
  choice.error = chooseAlphaPositions(alpha, first, second, choice.position);
  return choice;
}

GLIMMERPANE_LANE_TARGET inline void keepBetterAlpha(AlphaChoice* best,
                                                    const AlphaChoice& candidate) {
  const M better = candidate.error < best->error;
  for (int e = 0; e < 2; ++e) best->ends[e] = select(better, candidate.ends[e], best->ends[e]);
  for (int i = 0; i < kBlockPixels; ++i) {
    best->position[i] = select(better, candidate.position[i], best->position[i]);
  }
  best->error = minOf(candidate.error, best->error);
}

// As fitColourEnds, for alpha, the weights in sevenths.
GLIMMERPANE_LANE_TARGET inline AlphaChoice fitAlphaEnds(const F* alpha,
                                                        const AlphaChoice& previous) {
  F aa = 0.0f, ab = 0.0f, bb = 0.0f, towardA = 0.0f, towardB = 0.0f;
  for (int i = 0; i < kBlockPixels; ++i) {
    const F b = previous.position[i];
    const F a = 7.0f - b;
    aa = aa + a * a;
    ab = ab + a * b;
    bb = bb + b * b;
    towardA = towardA + a * alpha[i];
    towardB = towardB + b * alpha[i];
  }
  const F determinant = aa * bb - ab * ab;
  const FitSums sums = {aa, ab, bb, 7.0f / maxOf(determinant, 1.0f), determinant > 0.0f};
  // The previous endpoints are whole numbers already, so rounding keeps them.
  return evaluateAlphaEnds(alpha, floorOf(sums.first(towardA, towardB, previous.ends[0]) + 0.5f),
                           floorOf(sums.second(towardA, towardB, previous.ends[1]) + 0.5f));
}

GLIMMERPANE_LANE_TARGET inline AlphaChoice chooseAlpha(const F* alpha, F low, F high) {
  AlphaChoice best = evaluateAlphaEnds(alpha, high, low);
  // Only a smaller error replaces the best, so where the extremes leave none (blocks of two
  // values, common at the edges of masks and in posterised alpha) the fit cannot change a block.
  if (allOf(best.error == 0.0f)) return best;
  for (int fit = 0; fit < kAlphaFits; ++fit) keepBetterAlpha(&best, fitAlphaEnds(alpha, best));
  return best;
}

GLIMMERPANE_LANE_TARGET inline void storeAlphaBlocks(const AlphaChoice& choice, int lane,
                                                     EncodedBatch* encoded) {
  const M swap = choice.ends[0] < choice.ends[1];
  const M flat = choice.ends[0] == choice.ends[1];
  storeLanes(&encoded->alphaEnds[0][lane], maxOf(choice.ends[0], choice.ends[1]));
  storeLanes(&encoded->alphaEnds[1][lane], minOf(choice.ends[0], choice.ends[1]));
  for (int quarter = 0; quarter < 4; ++quarter) {
    storeLanes(&encoded->alphaIndices[quarter][lane],
               packIndices<8>(choice.position, swap, flat, 4 * quarter, 4));
  }
}

// What the search gives a block of one alpha value, without it: both endpoints that value and
// every index 0. Most pictures with alpha are opaque almost everywhere.
GLIMMERPANE_LANE_TARGET inline void storeOneAlphaBlocks(F value, int lane, EncodedBatch* encoded) {
  storeLanes(&encoded->alphaEnds[0][lane], value);
  storeLanes(&encoded->alphaEnds[1][lane], value);
  for (int quarter = 0; quarter < 4; ++quarter) {
    storeLanes(&encoded->alphaIndices[quarter][lane], 0.0f);
  }
}

GLIMMERPANE_LANE_TARGET inline void encodeAlphaLanes(const BlockBatch& batch, int lane,
                                                     EncodedBatch* encoded) {
  F alpha[kBlockPixels];
  for (int i = 0; i < kBlockPixels; ++i) alpha[i] = loadLanes<3>(batch.pixels[i][lane]);
  F low = alpha[0], high = alpha[0];
  for (int i = 1; i < kBlockPixels; ++i) {
    low = minOf(low, alpha[i]);
    high = maxOf(high, alpha[i]);
  }
  if (allOf(low == high)) {
    storeOneAlphaBlocks(high, lane, encoded);
  } else {
    storeAlphaBlocks(chooseAlpha(alpha, low, high), lane, encoded);
  }
}

// Encodes the kLanes blocks of `batch` from block `lane` on.
GLIMMERPANE_LANE_TARGET inline void encodeLanes(const BlockBatch& batch, int lane, bool withAlpha,
                                                EncodedBatch* encoded) {
  ColourPixels pixels;
  for (int i = 0; i < kBlockPixels; ++i) {
    pixels.red[i] = loadLanes<0>(batch.pixels[i][lane]);
    pixels.green[i] = loadLanes<1>(batch.pixels[i][lane]);
    pixels.blue[i] = loadLanes<2>(batch.pixels[i][lane]);
  }
  storeColourBlocks(chooseColours(pixels), lane, encoded);
  if (withAlpha) encodeAlphaLanes(batch, lane, encoded);
}

// Encodes the whole batch, kLanes blocks at a time.
GLIMMERPANE_LANE_TARGET inline void encodeBatchLanes(const BlockBatch& batch, bool withAlpha,
                                                     EncodedBatch* encoded) {
  for (int lane = 0; lane < kBatchBlocks; lane += kLanes) {
    encodeLanes(batch, lane, withAlpha, encoded);
  }
}

}  // namespace
}  // namespace glimmerpane::blocks

#endif
