#!/usr/bin/env bash
#SBATCH --job-name=vprf-shard
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --output=vprf-shard-%A_%a.log
# One task of a vprf job array: runs vprf in the shard working directory
# $VPRF_SHARD_ROOT/shard-$SLURM_ARRAY_TASK_ID made by `vprf_shards.py split`.
# The shard's console, diagnostics and exit status land in its .shard/.
# Submit with one task per shard (tools/slurm/submit_shards.sh does this):
#   sbatch --array=1-N --export=ALL,VPRF=...,VPRF_SHARD_ROOT=...,VPRF_SHARDS_TOOL=... vprf_array.sbatch
# VPRF              the vprf program (absolute path, visible on the nodes)
# VPRF_SHARD_ROOT   the shard root (absolute path on a shared file system)
# VPRF_SHARDS_TOOL  tools/vprf_shards.py (default: under the submit directory)
# VPRF_SOLVER       search or root, handed to vprf as --solver (default: unset,
#                   vprf's own default, the search)
set -euo pipefail
: "${VPRF:?set VPRF to the vprf program}"
: "${VPRF_SHARD_ROOT:?set VPRF_SHARD_ROOT to the shard root}"
: "${SLURM_ARRAY_TASK_ID:?submit as a job array: sbatch --array=1-N}"
tool=${VPRF_SHARDS_TOOL:-$SLURM_SUBMIT_DIR/tools/vprf_shards.py}
shard="$VPRF_SHARD_ROOT/shard-$SLURM_ARRAY_TASK_ID"
echo "vprf shard $SLURM_ARRAY_TASK_ID on $(hostname): $shard"
exec python3 "$tool" run "$shard" --vprf "$VPRF" ${VPRF_SOLVER:+--solver "$VPRF_SOLVER"}
