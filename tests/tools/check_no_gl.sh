#!/usr/bin/env bash
# The display-free core links no OpenGL, GLUT or X: a program built on it alone must not load them.
set -euo pipefail
program="$1"
if ldd "$program" | grep -E 'lib(GL|GLU|GLX|OpenGL|EGL|glut|X11)\.so'; then
  echo "$program loads a display library" >&2
  exit 1
fi
echo "$program loads no display library"
