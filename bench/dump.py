"""Writes rule arguments in the line format that native_bench reads."""

from zuvenk.rules import RuleArguments


def write_arguments(args: RuleArguments, path: str) -> None:
    def checked(identifier: str) -> str:
        if "\t" in identifier or "\n" in identifier or "\r" in identifier:
            raise ValueError(f"identifier {identifier!r} cannot be written to the benchmark's line format")
        return identifier

    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(f"budget\t{args.budget!r}\n")
        # drawn: utilities as supporters draw them, weighed per unit of money; weighted otherwise.
        f.write(f"model\t{getattr(args, 'engine_model', None) or 'weighted'}\n")
        f.write(f"voters\t{len(args.voters)}\n")
        f.writelines(f"{checked(v)}\n" for v in args.voters)
        f.write(f"projects\t{len(args.projects)}\n")
        f.writelines(f"{checked(p)}\t{args.cost[p]!r}\n" for p in args.projects)
        f.write(f"lists\t{len(args.utilities)}\n")
        for project, supporters in args.utilities.items():
            f.write(f"{checked(project)}\t{len(supporters)}\n")
            f.writelines(f"{checked(v)}\t{u!r}\n" for v, u in supporters)
