"""The harness's one error."""


class ScenarioError(Exception):
    """A scenario that cannot be played as written: an unknown field, a value of the wrong kind, a
    name outside the game folder, missing artefacts."""
