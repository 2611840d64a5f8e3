# SPDX-License-Identifier: MIT
# CI's stages, what each waits for, and its priority; .ci/run has each
# one's steps (its function of the same name) and runs this file as
# make -k -j -O -f .ci/stages.mk: every stage starts as soon as those it
# waits for have passed, beside the others; one that fails stops only those
# after it; each stage's report is shown whole as it ends.
stage := .ci/run --stage
# Beside the release and Debian's packages, the longest stage and the
# longest chain of steps one after another, the others take what those two
# leave.
beside := nice -n 10 $(stage)

.PHONY: all archive release debian_packages rpm_packages reproducible readme analysers plain packager hosts \
        same_bytes signed benchmark
all: signed benchmark

# The source archive, made first from a fresh clone: a distribution's
# packages and the release's rebuild start from it. (Debian's packages and
# the packager's stage install the package with the system's dpkg, one at a
# time: they take turns with flock.)
archive:
	@$(stage) $@
release:
	@$(stage) $@
debian_packages: archive
	@$(stage) $@
rpm_packages reproducible: archive
	@$(beside) $@
readme analysers plain packager hosts:
	@$(beside) $@

# The release and the rebuild from the source archive alone: the same bytes.
same_bytes: release reproducible
	@$(stage) $@

# Once every other stage has passed: the release signed in place and checked
# again, and beside it the benchmark (of the amd64 and release presets'
# builds), quickly, on a machine that does little else.
signed benchmark: same_bytes debian_packages rpm_packages readme analysers plain packager hosts
	@$(stage) $@
