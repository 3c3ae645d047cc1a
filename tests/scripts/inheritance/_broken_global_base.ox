extends Broken
