#!/usr/bin/env bash
# Submits the shards made by `vprf_shards.py split` as a Slurm job array, one
# task per shard, and the gather step as a job that starts only after every
# task succeeded (afterok). Prints the two job ids: "<array id> <gather id>".
# Usage: [VPRF_SOLVER=root] submit_shards.sh SHARD_ROOT GATHER_DEST VPRF [extra sbatch options...]
# The extra options (partition, account, time limit, --chdir for the logs)
# go to both submissions. VPRF_SOLVER (search or root), when set, reaches
# every task's vprf as --solver.
set -euo pipefail
if (($# < 3)); then
  echo "usage: $0 SHARD_ROOT GATHER_DEST VPRF [sbatch options...]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(realpath "$1")
dest=$(realpath -m "$2")
vprf=$(realpath "$3")
shift 3
tool="$here/../vprf_shards.py"
case ${VPRF_SOLVER:-search} in
  search | root) ;;
  *) echo "$0: VPRF_SOLVER must be search or root, not '$VPRF_SOLVER'" >&2; exit 2 ;;
esac
shards=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["shards"])' "$root/shards.json")
export VPRF="$vprf" VPRF_SHARD_ROOT="$root" VPRF_GATHER_DEST="$dest" VPRF_SHARDS_TOOL="$(realpath "$tool")"
array=$(sbatch --parsable --export=ALL --array="1-$shards" "$@" "$here/vprf_array.sbatch")
array=${array%%;*}
gather=$(sbatch --parsable --export=ALL --dependency="afterok:$array" "$@" "$here/vprf_gather.sbatch")
gather=${gather%%;*}
echo "$array $gather"
