#!/bin/bash
# The same as .ci/wine-setup.sh for 32-bit Windows: installs
# g++-mingw-w64-i686 and wine32 if needed, creates the 32-bit prefix
# ($WINE32_PREFIX, by default ~/.wine-mingw32) and starts its wine server.
# Source it in bash from the repository's top:
#     . .ci/wine32-setup.sh
WINE_SETUP_ARCH=win32 . "$(dirname "${BASH_SOURCE[0]}")/wine-setup.sh"
