extends "_broken.ox"
