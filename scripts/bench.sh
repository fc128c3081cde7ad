#!/usr/bin/env bash
# Benchmarks; each prints its figures beside a floor measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/startup.mjs
node bench/ai-relay.mjs
node bench/render.mjs
node bench/search.mjs
node bench/knowledge.mjs
node bench/large-docs.mjs
node bench/large-doc-heap.mjs
node bench/headless.mjs
