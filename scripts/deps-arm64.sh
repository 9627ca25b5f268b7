#!/usr/bin/env bash
# What the arm64 cross build needs (scripts/deps-cross.sh).
exec bash "$(dirname "$0")/deps-cross.sh" arm64
