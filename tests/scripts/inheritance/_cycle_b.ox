extends "res://_cycle_a.ox"
