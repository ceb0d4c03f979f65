// SPDX-License-Identifier: MIT
// The entry point of the GL test programs: one hidden window whose GL context every test of the
// program shares, made before the first test runs. Built with GLIMMERPANE_TEST_CORE_PROFILE, the
// context is a core-profile one, which has no GL_ALPHA, GL_LUMINANCE_ALPHA or fixed pipeline.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  glutInit(&argc, argv);
#ifdef GLIMMERPANE_TEST_CORE_PROFILE
  glutInitContextVersion(4, 5);
  glutInitContextProfile(GLUT_CORE_PROFILE);
#endif
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(64, 64);
  glutCreateWindow("glimmerpane GL test");
  glutHideWindow();
  return RUN_ALL_TESTS();
}
