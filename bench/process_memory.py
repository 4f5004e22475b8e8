"""A process's memory as the kernel tells it, in KiB: its peak resident
memory since its exec (VmHWM, not the forking interpreter's), or its
resident memory now (VmRSS)."""


def memory_kib(pid, field):
    with open("/proc/%d/status" % pid, encoding="ascii") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def peak_kib(pid):
    return memory_kib(pid, "VmHWM")


def resident_kib(pid):
    return memory_kib(pid, "VmRSS")
