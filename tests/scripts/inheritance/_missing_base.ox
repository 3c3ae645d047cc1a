extends "res://_nowhere.ox"
