extends "_cycle_b.ox"
