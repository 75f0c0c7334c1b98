-- A module that the event step replaces with an override file and reloads when the host reports it.
return { text = "hello from the shipped pack", version = 1 }
