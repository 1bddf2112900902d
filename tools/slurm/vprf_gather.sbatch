#!/usr/bin/env bash
#SBATCH --job-name=vprf-gather
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --output=vprf-gather-%j.log
# Gathers the shards of $VPRF_SHARD_ROOT into $VPRF_GATHER_DEST: the output
# files, the run report and the console of one run over the whole job list.
# Submit after the array with --dependency=afterok:<array job id>, so that it
# runs only when every shard task ended with status 0.
set -euo pipefail
: "${VPRF_SHARD_ROOT:?set VPRF_SHARD_ROOT to the shard root}"
: "${VPRF_GATHER_DEST:?set VPRF_GATHER_DEST to the directory for the gathered run}"
tool=${VPRF_SHARDS_TOOL:-$SLURM_SUBMIT_DIR/tools/vprf_shards.py}
exec python3 "$tool" gather "$VPRF_SHARD_ROOT" "$VPRF_GATHER_DEST"
