// SPDX-License-Identifier: MIT
// The demo: one window showing "blend.tga" on a square, blended over a purple background by the
// picture's own alpha.
#include <GL/freeglut.h>
#include <glimmerpane/texture/texture_manager.h>

#include <cstdlib>
#include <iostream>

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr const char* kWindowTitle = "Glimmerpane Example";
constexpr const char* kImageFile = "blend.tga";
constexpr bool kCompressTexture = true;

constexpr GLclampf kClearRed = 0.5f;
constexpr GLclampf kClearGreen = 0.2f;
constexpr GLclampf kClearBlue = 0.4f;
constexpr GLclampf kClearAlpha = 0.0f;

// The view is 40 x 40 units whatever the window's shape. Bottom and top are swapped, so y = -20
// is the top edge of the window.
constexpr GLdouble kViewLeft = -20, kViewRight = 20, kViewBottom = 20, kViewTop = -20;
constexpr GLdouble kViewNear = -20, kViewFar = 20;

struct QuadCorner {
  GLfloat s, t, x, y;
};
// Texture row 0 (t = 0) runs along the bottom edge of the square on screen.
constexpr QuadCorner kQuad[] = {
    {0, 0, -15, 15},   // lower left
    {0, 1, -15, -15},  // upper left
    {1, 1, 15, -15},   // upper right
    {1, 0, 15, 15},    // lower right
};

constexpr float kBytesToKilobytes = 0.0009765625f;

GLuint displayedTexture = 0;

void initScene() {
  glClearColor(kClearRed, kClearGreen, kClearBlue, kClearAlpha);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  displayedTexture = loadTexture(kImageFile, kCompressTexture);
  const unsigned int sizeBytes = getTextureSize(displayedTexture);
  std::cout << "Texture Size=" << static_cast<float>(sizeBytes) * kBytesToKilobytes << "Kb"
            << std::endl;
}

void display() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  glBindTexture(GL_TEXTURE_2D, displayedTexture);
  glBegin(GL_QUADS);
  for (const QuadCorner& corner : kQuad) {
    glTexCoord2f(corner.s, corner.t);
    glVertex2f(corner.x, corner.y);
  }
  glEnd();
  glutSwapBuffers();
}

void reshape(int width, int height) {
  if (height == 0) height = 1;
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(kViewLeft, kViewRight, kViewBottom, kViewTop, kViewNear, kViewFar);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void releaseTexturesAtExit() {
  releaseAllTextures();
}

// The toolkit would otherwise destroy the window, and with it the GL context, before ending the
// process, and the texture deletions in the exit handler would go nowhere. Here the window and
// its context still exist and are current.
void endOnWindowClose() {
  std::exit(EXIT_SUCCESS);
}

}  // namespace

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(kWindowWidth, kWindowHeight);
  glutCreateWindow(kWindowTitle);
  glutDisplayFunc(display);
  glutReshapeFunc(reshape);
  glutCloseFunc(endOnWindowClose);
  initScene();
  std::atexit(releaseTexturesAtExit);
  glutMainLoop();
  return 0;
}
