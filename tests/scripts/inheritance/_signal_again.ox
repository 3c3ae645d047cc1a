extends "_shape.ox"

signal changed
