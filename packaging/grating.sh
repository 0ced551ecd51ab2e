#!/bin/sh
# SPDX-License-Identifier: MIT
# Starts the exercise in its own folder, ../lib/grating from this script, where it finds its
# graphics driver file: nothing in the folder it is started from is read.
set -e
folder=$(dirname "$(readlink -f "$0")")/../lib/grating
cd "$folder"
exec ./grating "$@"
