"""vantrel: turns source trees into a code knowledge graph and serves it to coding agents.

Everything public comes from the native extension, which the build places at ``vantrel.vantrel``;
this package re-exports the names the extension lists in its ``__all__``.
"""

from . import vantrel as _native
from .vantrel import *  # noqa: F401,F403

__all__ = list(_native.__all__)
