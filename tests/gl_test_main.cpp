// SPDX-License-Identifier: MIT
// The entry point of the GL test programs: one hidden window whose GL context every test of the
// program shares, made before the first test runs.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(64, 64);
  glutCreateWindow("glimmerpane GL test");
  glutHideWindow();
  return RUN_ALL_TESTS();
}
