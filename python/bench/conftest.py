# SPDX-License-Identifier: MIT
"""The package is imported from this source tree, as the tests import it; the
library comes from GFX_LIBRARY."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def pytest_addoption(parser, pluginmanager):
    # Without pytest-benchmark its option still parses, so that one command
    # (CTest's, with --benchmark-disable) serves either way; the tests skip.
    if not pluginmanager.hasplugin("benchmark"):
        parser.addoption("--benchmark-disable", action="store_true",
                         help="ignored: pytest-benchmark is not installed")
