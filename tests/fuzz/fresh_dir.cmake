# Empties (or creates) DIR: each short fuzz test starts from the seeds alone,
# so its time does not grow with the inputs earlier runs found.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
